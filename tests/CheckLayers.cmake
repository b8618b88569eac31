# Each folder of the program is a library that reaches only its own headers and the
# public headers of the libraries below it, as its CMake target links them, and the
# engine, the formats and the command line are plain C++ without Qt (the checksums,
# which the command line uses, hold Qt in their sources only, not in their header). Fails, naming the
# file and the include, where a folder reaches past that.
# Usage: cmake -DSOURCE_DIR=<top of the sources> -P CheckLayers.cmake
cmake_minimum_required(VERSION 3.25)
set(allowed_engine engine)
set(allowed_formats formats engine)
set(allowed_checksums checksums)
set(allowed_cli cli checksums formats engine)
set(allowed_common common)
set(allowed_resources resources)
set(allowed_textview textview common engine)
set(allowed_about about common resources)
set(allowed_main main about textview common resources checksums formats engine)
set(allowed_app app main common)
# Single headers that a folder may use beside those: the version, a header made by the
# build for every target.
set(allowed_headers common/Version.h)
set(without_qt engine formats cli)

set(failures)
foreach(folder engine formats checksums cli common resources textview about main app)
    file(GLOB sources ${SOURCE_DIR}/${folder}/*.cpp ${SOURCE_DIR}/${folder}/*.h)
    foreach(source IN LISTS sources)
        file(RELATIVE_PATH name ${SOURCE_DIR} ${source})
        if(folder IN_LIST without_qt)
            file(STRINGS ${source} qt REGEX "^#include <Q")
            foreach(line IN LISTS qt)
                list(APPEND failures "${name}: ${folder}/ is without Qt, but has ${line}")
            endforeach()
        endif()
        file(STRINGS ${source} includes REGEX "^#include \"[^\"]+\"")
        foreach(line IN LISTS includes)
            string(REGEX REPLACE "^#include \"([^\"]+)\".*" "\\1" header "${line}")
            if(NOT header MATCHES "/")
                continue() # a file of the build's own (moc), beside the source
            endif()
            string(REGEX REPLACE "/.*" "" reached "${header}")
            if(NOT reached IN_LIST allowed_${folder} AND NOT header IN_LIST allowed_headers)
                list(APPEND failures "${name}: ${folder}/ reaches ${header}")
            endif()
        endforeach()
    endforeach()
endforeach()
if(failures)
    list(JOIN failures "\n" text)
    message(FATAL_ERROR "Includes across the libraries' layers:\n${text}")
endif()
