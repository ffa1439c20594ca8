# Host tree: the platform-free core, its unit tests and the host tools.
find_package(ZLIB REQUIRED)
find_package(GTest REQUIRED)

if(KAVRIN_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=address,undefined)
endif()
if(CMAKE_BUILD_TYPE STREQUAL "MinSizeRel" OR CMAKE_BUILD_TYPE STREQUAL "")
  # Host code is tools and tests: favour debuggability over size.
  set(CMAKE_BUILD_TYPE RelWithDebInfo CACHE STRING "" FORCE)
endif()

add_library(kavrin_core STATIC ${KAVRIN_CORE_SOURCES} ${KAVRIN_HOST_SOURCES})
target_include_directories(kavrin_core PUBLIC ${CMAKE_SOURCE_DIR}/src)
target_compile_options(kavrin_core PRIVATE ${KAVRIN_WARNINGS})
target_link_libraries(kavrin_core PUBLIC ZLIB::ZLIB)

file(GLOB KAVRIN_HOST_TESTS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/host/*.cpp)
if(KAVRIN_HOST_TESTS)
  add_executable(host_tests ${KAVRIN_HOST_TESTS})
  target_link_libraries(host_tests PRIVATE kavrin_core GTest::gtest GTest::gtest_main)
  # pe-layout's header move is tested here too; it is not part of the core.
  target_sources(host_tests PRIVATE ${CMAKE_SOURCE_DIR}/tools/pe-layout/pe_layout.cpp)
  target_include_directories(host_tests PRIVATE ${CMAKE_SOURCE_DIR}/tools)
  target_compile_definitions(host_tests PRIVATE
    KAVRIN_SOURCE_DIR="${CMAKE_SOURCE_DIR}" KAVRIN_BINARY_DIR="${CMAKE_BINARY_DIR}")
  add_test(NAME host_tests COMMAND host_tests)
endif()

file(GLOB PE_LAYOUT_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tools/pe-layout/*.cpp)
if(PE_LAYOUT_SOURCES)
  add_executable(pe-layout ${PE_LAYOUT_SOURCES})
  target_compile_options(pe-layout PRIVATE ${KAVRIN_WARNINGS})
endif()

file(GLOB KAVRIN_PACK_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tools/kavrin-pack/*.cpp)
if(KAVRIN_PACK_SOURCES)
  add_executable(kavrin-pack ${KAVRIN_PACK_SOURCES})
  target_include_directories(kavrin-pack PRIVATE ${CMAKE_SOURCE_DIR}/tools/kavrin-pack)
  target_compile_options(kavrin-pack PRIVATE ${KAVRIN_WARNINGS})
  # SHA-256 of the update files for `kavrin-pack info` (Debian nettle-dev); the stub
  # does not use it.
  find_package(PkgConfig REQUIRED)
  # hogweed (with GMP) signs INFO files with ECDSA P-256 for `kavrin-pack keygen/info --sign`.
  pkg_check_modules(NETTLE REQUIRED IMPORTED_TARGET nettle hogweed)
  target_link_libraries(kavrin-pack PRIVATE kavrin_core PkgConfig::NETTLE gmp)
endif()

if(KAVRIN_FUZZ)
  file(GLOB KAVRIN_FUZZERS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/fuzz/*.cpp)
  foreach(fuzzer ${KAVRIN_FUZZERS})
    get_filename_component(name ${fuzzer} NAME_WE)
    add_executable(${name} ${fuzzer})
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
    target_link_libraries(${name} PRIVATE kavrin_core)
  endforeach()
  # The builder's manifest reader is fuzzed from its own source.
  target_sources(pack_manifest_fuzz PRIVATE ${CMAKE_SOURCE_DIR}/tools/kavrin-pack/manifest.cpp)
  target_include_directories(pack_manifest_fuzz PRIVATE ${CMAKE_SOURCE_DIR}/tools)
endif()
