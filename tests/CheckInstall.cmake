# Installs the build tree into a fresh prefix and checks that the program, its desktop
# entry, its icons and its AppStream description land where the desktop looks for them,
# and quorvel-convert with its man page where a shell and man look for them.
#   cmake -DBUILD_DIR=<build tree> -DPREFIX=<scratch directory> [-DAPPSTREAMCLI=<path>]
#         -P CheckInstall.cmake
# With appstreamcli, the installed tree is validated as a whole as well: the metainfo
# together with the desktop entry that it names as its launchable.
foreach(var BUILD_DIR PREFIX)
    if(NOT DEFINED ${var})
        message(FATAL_ERROR "${var} is not set")
    endif()
endforeach()

file(REMOVE_RECURSE "${PREFIX}")
execute_process(
    COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}"
    RESULT_VARIABLE result
    OUTPUT_VARIABLE output
    ERROR_VARIABLE output)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "cmake --install failed (${result}):\n${output}")
endif()

set(id io.github.quorvel.Quorvel)
set(expected
    bin/quorvel
    bin/quorvel-convert
    share/man/man1/quorvel-convert.1
    share/applications/${id}.desktop
    share/metainfo/${id}.metainfo.xml
    share/icons/hicolor/scalable/apps/${id}.svg)
foreach(size 16 32 48 64 128 256)
    list(APPEND expected share/icons/hicolor/${size}x${size}/apps/${id}.png)
endforeach()

set(missing "")
foreach(path IN LISTS expected)
    if(NOT EXISTS "${PREFIX}/${path}")
        list(APPEND missing "${path}")
    endif()
endforeach()
if(missing)
    file(GLOB_RECURSE installed RELATIVE "${PREFIX}" "${PREFIX}/*")
    list(JOIN missing "\n  " missing_text)
    list(JOIN installed "\n  " installed_text)
    message(FATAL_ERROR "not installed:\n  ${missing_text}\ninstalled:\n  ${installed_text}")
endif()

# Each hicolor PNG must have the size its folder names.
foreach(size 16 32 48 64 128 256)
    set(png "${PREFIX}/share/icons/hicolor/${size}x${size}/apps/${id}.png")
    file(READ "${png}" header LIMIT 24 HEX)
    string(SUBSTRING "${header}" 0 16 signature)
    string(SUBSTRING "${header}" 32 8 width_hex)
    string(SUBSTRING "${header}" 40 8 height_hex)
    math(EXPR width "0x${width_hex}")
    math(EXPR height "0x${height_hex}")
    if(NOT signature STREQUAL "89504e470d0a1a0a" OR NOT width EQUAL size OR NOT height EQUAL size)
        message(FATAL_ERROR "${png}: not a ${size}x${size} PNG (${width}x${height})")
    endif()
endforeach()

# The desktop entry must start the installed program and name the installed icon.
file(STRINGS "${PREFIX}/share/applications/${id}.desktop" entry)
foreach(line "Exec=quorvel" "Icon=${id}")
    list(FIND entry "${line}" found)
    if(found EQUAL -1)
        message(FATAL_ERROR "desktop entry lacks \"${line}\"")
    endif()
endforeach()

# The installed command runs on its own and tells its version.
execute_process(
    COMMAND "${PREFIX}/bin/quorvel-convert" --version
    RESULT_VARIABLE result
    OUTPUT_VARIABLE output
    ERROR_VARIABLE output)
if(NOT result EQUAL 0 OR NOT output MATCHES "^quorvel-convert \\(Quorvel\\) [0-9]")
    message(FATAL_ERROR "installed quorvel-convert --version failed (${result}):\n${output}")
endif()

if(APPSTREAMCLI)
    execute_process(
        COMMAND "${APPSTREAMCLI}" validate-tree --no-net "${PREFIX}"
        RESULT_VARIABLE result
        OUTPUT_VARIABLE output
        ERROR_VARIABLE output)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "appstreamcli validate-tree failed:\n${output}")
    endif()
endif()

message(STATUS "installed ${PREFIX}: all files in place")
