# Fails the build when a program imports a DLL that is not one of the system's
# known DLLs. Known DLLs are mapped from the system folder before anything else
# is searched, so no file of the same name beside the program (a Downloads
# folder holds anything) can stand in for them; this also keeps out the MinGW
# runtime DLLs (libstdc++, libgcc, winpthread): the programs run from a bare folder.
cmake_policy(SET CMP0057 NEW)  # if(... IN_LIST ...) in script mode
set(known_dlls kernel32.dll user32.dll gdi32.dll advapi32.dll ole32.dll oleaut32.dll shell32.dll shlwapi.dll msvcrt.dll)
execute_process(COMMAND ${OBJDUMP} -p ${FILE} OUTPUT_VARIABLE dump RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "objdump could not read ${FILE}")
endif()
string(REGEX MATCHALL "DLL Name: [^\n]+" imports "${dump}")
foreach(line IN LISTS imports)
  string(REGEX REPLACE "^DLL Name: *" "" dll "${line}")
  string(STRIP "${dll}" dll)
  string(TOLOWER "${dll}" dll)
  if(NOT dll IN_LIST known_dlls)
    message(FATAL_ERROR "${FILE} imports ${dll}, which is not one of the system's known DLLs")
  endif()
endforeach()
