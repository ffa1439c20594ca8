# Windows trees (x86_64 and i686): the stub, and for x86_64 the Win32 tests and
# the test programs, run under wine64 through CTest's cross-compiling emulator.
set(ZLIB_MINGW ${CMAKE_FIND_ROOT_PATH}/lib/libz.a)
if(NOT EXISTS ${ZLIB_MINGW})
  message(FATAL_ERROR "zlib for mingw not found at ${ZLIB_MINGW} (package libz-mingw-w64-dev)")
endif()

add_compile_definitions(WINVER=0x0601 _WIN32_WINNT=0x0601 NOMINMAX)
add_compile_options(-Os -ffunction-sections -fdata-sections)
set(KAVRIN_WIN_LINK -static -static-libgcc -static-libstdc++ -Wl,--gc-sections)
# Only libraries that are KnownDLLs (always taken from the system folder): every
# other one is bound at run time from the system folder (system_libraries_win.h).
set(KAVRIN_WIN_LIBS ${ZLIB_MINGW} gdi32 user32 shell32 advapi32 ole32)

# The stub's code is built without exceptions, RTTI and unwind tables, and as C++20,
# where std::string is instantiated in our own objects (C++17 takes the library's
# copies, built with exceptions, which bring its exception, locale and demangler code).
# A failed allocation ends the process (startup/allocation_win.cpp). The tests and
# test programs that link this library keep exceptions in their own code.
# The stub runs on one thread: function-local statics need no guard (which would bring
# the library's locking and exception code).
set(KAVRIN_STUB_CODE_OPTIONS -fno-exceptions -fno-rtti -fno-threadsafe-statics)
# The specialised copies that IPA-SRA makes of small functions (string helpers above
# all) are made again in every object that calls them: 3% of the stub, for no speed
# the stub needs.
list(APPEND KAVRIN_STUB_CODE_OPTIONS -fno-ipa-sra)
# i686 unwind tables serve only exceptions and debuggers; x86_64 keeps them, the
# system's own stack walks need them there.
if(CMAKE_SYSTEM_PROCESSOR STREQUAL "i686")
  list(APPEND KAVRIN_STUB_CODE_OPTIONS -fno-asynchronous-unwind-tables)
endif()

add_library(kavrin_stub STATIC ${KAVRIN_CORE_SOURCES} ${KAVRIN_WIN_SOURCES})
set_target_properties(kavrin_stub PROPERTIES CXX_STANDARD 20)
target_include_directories(kavrin_stub PUBLIC ${CMAKE_SOURCE_DIR}/src)
target_include_directories(kavrin_stub SYSTEM PUBLIC ${CMAKE_FIND_ROOT_PATH}/include)
target_compile_options(kavrin_stub PRIVATE ${KAVRIN_WARNINGS} ${KAVRIN_STUB_CODE_OPTIONS})
target_link_libraries(kavrin_stub PUBLIC ${KAVRIN_WIN_LIBS})

enable_language(RC)
add_executable(KavrinStub WIN32 ${CMAKE_SOURCE_DIR}/src/startup/entry_win.cpp
  ${CMAKE_SOURCE_DIR}/src/startup/allocation_win.cpp ${CMAKE_SOURCE_DIR}/src/startup/stub.rc)
set_target_properties(KavrinStub PROPERTIES CXX_STANDARD 20)
target_compile_options(KavrinStub PRIVATE ${KAVRIN_WARNINGS} ${KAVRIN_STUB_CODE_OPTIONS})
# The map tells what each library contributes (bench/stub_size reads it).
target_link_options(KavrinStub PRIVATE ${KAVRIN_WIN_LINK} -s
  -Wl,-Map=${CMAKE_BINARY_DIR}/KavrinStub.map)
# Whole archive: the entry is tiny, the library holds everything, and the
# linker's section collection removes what the program never calls.
target_link_libraries(KavrinStub PRIVATE kavrin_stub)
if(KAVRIN_PE_LAYOUT)
  add_custom_command(TARGET KavrinStub POST_BUILD
    COMMAND ${KAVRIN_PE_LAYOUT} fix $<TARGET_FILE:KavrinStub>
    COMMENT "Moving the NT headers of KavrinStub.exe to 0x100")
else()
  message(WARNING "KAVRIN_PE_LAYOUT not set: KavrinStub.exe keeps the linker's layout and cannot carry a package")
endif()

# Test programs: small Win32 programs that play the setup engine, the
# product, the controller, the debug viewer and the like. Without the tests they
# are built only when asked for (the demo's engine and product in both widths).
file(GLOB KAVRIN_TESTPROGS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/testprogs/*.cpp)
foreach(prog ${KAVRIN_TESTPROGS})
  get_filename_component(name ${prog} NAME_WE)
  if(KAVRIN_WIN_TESTS)
    add_executable(${name} WIN32 ${prog})
  else()
    add_executable(${name} WIN32 EXCLUDE_FROM_ALL ${prog})
  endif()
  target_compile_options(${name} PRIVATE ${KAVRIN_WARNINGS})
  target_link_options(${name} PRIVATE ${KAVRIN_WIN_LINK})
  target_link_libraries(${name} PRIVATE kavrin_stub)
endforeach()
# The program that runs out of memory links the stub's own allocation functions.
target_sources(alloc_fail PRIVATE ${CMAKE_SOURCE_DIR}/src/startup/allocation_win.cpp)

if(NOT KAVRIN_WIN_TESTS)
  return()
endif()

set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)


# A DLL that records every process that loads it, planted beside setups under
# the names of system libraries (testprogs/dll).
add_library(planted_dll SHARED ${CMAKE_SOURCE_DIR}/testprogs/dll/planted_dll.cpp)
set_target_properties(planted_dll PROPERTIES PREFIX "" OUTPUT_NAME planted)
target_link_options(planted_dll PRIVATE -static-libgcc -s)

# Benchmark references: minimal console programs that show what this platform
# allows, with nothing of the stub linked in but the same zlib.
file(GLOB KAVRIN_BENCH_PROGS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/bench/*.cpp)
foreach(prog ${KAVRIN_BENCH_PROGS})
  get_filename_component(name ${prog} NAME_WE)
  add_executable(${name} ${prog})
  target_compile_options(${name} PRIVATE ${KAVRIN_WARNINGS} -O2)
  target_include_directories(${name} SYSTEM PRIVATE ${CMAKE_FIND_ROOT_PATH}/include)
  target_link_options(${name} PRIVATE ${KAVRIN_WIN_LINK})
  target_link_libraries(${name} PRIVATE ${ZLIB_MINGW} wininet)
endforeach()

# Win32 tests: one console program per file, each a CTest test run under wine64.
file(GLOB KAVRIN_WIN_TESTS_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/win/*_test.cpp)
file(GLOB KAVRIN_WIN_TEST_SUPPORT CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/win/support/*.cpp)
if(KAVRIN_WIN_TEST_SUPPORT)
  add_library(kavrin_win_test_support STATIC ${KAVRIN_WIN_TEST_SUPPORT})
  target_include_directories(kavrin_win_test_support PUBLIC ${CMAKE_SOURCE_DIR}/tests/win)
  target_link_libraries(kavrin_win_test_support PUBLIC kavrin_stub gtest)
endif()
foreach(test ${KAVRIN_WIN_TESTS_SOURCES})
  get_filename_component(name ${test} NAME_WE)
  add_executable(win_${name} ${test})
  target_compile_options(win_${name} PRIVATE ${KAVRIN_WARNINGS})
  target_link_options(win_${name} PRIVATE ${KAVRIN_WIN_LINK})
  target_include_directories(win_${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests/win)
  if(KAVRIN_WIN_TEST_SUPPORT)
    target_link_libraries(win_${name} PRIVATE kavrin_win_test_support)
  endif()
  target_link_libraries(win_${name} PRIVATE kavrin_stub gtest gtest_main)
  add_test(NAME win_${name} COMMAND win_${name})
  set_tests_properties(win_${name} PROPERTIES TIMEOUT 300)
endforeach()
