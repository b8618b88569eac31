# Run by CPack on the package's staging tree before it is packed, to do what Debian's
# own tools (dh_strip, dh_installman, dh_compress) would do to the installed files.
set(root "${CPACK_TEMPORARY_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}")

function(run)
    execute_process(COMMAND ${ARGV} RESULT_VARIABLE result)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "${ARGV} failed (${result})")
    endif()
endfunction()

# Programs without their symbols, nor the compiler's notes that no one reads.
find_program(STRIP strip REQUIRED)
file(GLOB programs "${root}/bin/*")
foreach(file IN LISTS programs)
    run("${STRIP}" --remove-section=.comment --remove-section=.note "${file}")
endforeach()

# Manual pages and changelogs compressed with gzip at its best, without the name and
# time stamp that would make two builds of the same files differ.
find_program(GZIP gzip REQUIRED)
file(GLOB manual_pages "${root}/share/man/man*/*.[1-9]")
file(GLOB changelogs "${root}/share/doc/*/changelog")
if(NOT programs OR NOT manual_pages OR NOT changelogs)
    message(FATAL_ERROR "no program, manual page or changelog in ${root}")
endif()
foreach(file IN LISTS manual_pages changelogs)
    run("${GZIP}" -9 -n -f "${file}")
endforeach()
