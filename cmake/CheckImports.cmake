# Fails the build when a program imports a DLL of the MinGW runtime
# (libstdc++, libgcc, winpthread): the programs must run from a bare folder.
execute_process(COMMAND ${OBJDUMP} -p ${FILE} OUTPUT_VARIABLE dump RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "objdump could not read ${FILE}")
endif()
string(REGEX MATCHALL "DLL Name: [^\n]+" imports "${dump}")
foreach(line IN LISTS imports)
  string(TOLOWER "${line}" dll)
  if(dll MATCHES "libstdc|libgcc|pthread|mingw")
    message(FATAL_ERROR "${FILE} imports a MinGW runtime DLL: ${line}")
  endif()
endforeach()
