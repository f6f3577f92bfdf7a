# marnox_library(NAME DIR [DEPS ...]): a static library from every .cpp below DIR/src,
# with DIR/include as its public include directory. Globbing keeps adding a module to
# dropping a file in place.
function(marnox_library name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/src/*.cpp)
  if(NOT srcs)
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${CMAKE_CURRENT_SOURCE_DIR}/include)
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
    return()
  endif()
  add_library(${name} STATIC ${srcs})
  target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include
                                     PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
endfunction()

# marnox_input_library(NAME ...): these libraries read outside input; sanitizer builds add
# UndefinedBehaviorSanitizer to them.
function(marnox_input_library)
  foreach(name ${ARGN})
    target_compile_options(${name} PRIVATE ${MARNOX_UBSAN_OPTIONS})
  endforeach()
endfunction()

# marnox_test(NAME DIR DEPS ...): one GoogleTest executable from every .cpp in DIR.
function(marnox_test name dir)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${dir}/*.cpp)
  if(NOT srcs)
    return()
  endif()
  add_executable(${name} ${srcs})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  marnox_register_tests(${name} TIMEOUT 300)
endfunction()

# marnox_register_tests(TARGET TIMEOUT seconds [LABELS ...]): one ctest test per GoogleTest
# case, or with MARNOX_TEST_SHARDS=N, N tests that each run a GoogleTest shard of the
# executable. A sanitizer-built test executable takes up to two seconds just to start, more
# than most of its cases take, so the sanitizer suite runs in shards.
function(marnox_register_tests name)
  cmake_parse_arguments(ARG "" "TIMEOUT" "LABELS" ${ARGN})
  set(labels "")
  if(ARG_LABELS)
    set(labels LABELS "${ARG_LABELS}")
  endif()
  if(MARNOX_TEST_SHARDS GREATER 0)
    math(EXPR last "${MARNOX_TEST_SHARDS} - 1")
    # The biggest executables' shards start first, so the longest ones do not start last.
    get_target_property(srcs ${name} SOURCES)
    list(LENGTH srcs cost)
    foreach(i RANGE ${last})
      add_test(NAME ${name}.shard${i} COMMAND ${name})
      # A shard runs its cases one after another: its limit is their sum's, with room.
      set_tests_properties(${name}.shard${i} PROPERTIES
                           ENVIRONMENT "GTEST_TOTAL_SHARDS=${MARNOX_TEST_SHARDS};GTEST_SHARD_INDEX=${i}"
                           TIMEOUT 1800 COST ${cost} ${labels})
    endforeach()
    return()
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                       PROPERTIES TIMEOUT ${ARG_TIMEOUT} ${labels})
endfunction()

# marnox_unity_batches(TARGET ... [BATCH N] [ACROSS_FOLDERS]): with MARNOX_UNITY_BUILD, each
# target's sources become units of at most N (default MARNOX_UNITY_BATCH) files from one
# folder (in name order), so adding a file reshuffles only its own folder's batches. With
# ACROSS_FOLDERS a batch takes the next files in name order whatever their folder: a target
# of many small folders then compiles far fewer units, each of which pays the fixed cost of
# its headers once, and every file-local name must be unique in the whole target. A source
# with compile definitions of its own stays a unit of its own.
function(marnox_unity_batches)
  if(NOT MARNOX_UNITY_BUILD)
    return()
  endif()
  cmake_parse_arguments(ARG "ACROSS_FOLDERS" "BATCH" "" ${ARGN})
  set(size ${MARNOX_UNITY_BATCH})
  if(ARG_BATCH)
    set(size ${ARG_BATCH})
  endif()
  foreach(target ${ARG_UNPARSED_ARGUMENTS})
    if(NOT TARGET ${target})
      continue()
    endif()
    get_target_property(given ${target} SOURCES)
    get_target_property(base ${target} SOURCE_DIR)
    set(srcs "")
    foreach(src ${given})
      cmake_path(ABSOLUTE_PATH src BASE_DIRECTORY ${base})
      # What CMake keeps out of every batch takes no place in one.
      get_source_file_property(skip ${src} TARGET_DIRECTORY ${target} SKIP_UNITY_BUILD_INCLUSION)
      get_source_file_property(defs ${src} TARGET_DIRECTORY ${target} COMPILE_DEFINITIONS)
      if(NOT skip AND NOT defs)
        list(APPEND srcs ${src})
      endif()
    endforeach()
    list(SORT srcs)
    if(ARG_ACROSS_FOLDERS)
      set(n 0)
      foreach(src ${srcs})
        math(EXPR batch "${n} / ${size}")
        set_source_files_properties(${src} TARGET_DIRECTORY ${target} PROPERTIES UNITY_GROUP "${target}_${batch}")
        math(EXPR n "${n} + 1")
      endforeach()
    else()
      set(dirs "")
      foreach(src ${srcs})
        get_filename_component(dir ${src} DIRECTORY)
        list(APPEND dirs ${dir})
      endforeach()
      list(REMOVE_DUPLICATES dirs)
      foreach(dir ${dirs})
        file(RELATIVE_PATH rel ${CMAKE_CURRENT_SOURCE_DIR} ${dir})
        string(MAKE_C_IDENTIFIER "${rel}" group)
        set(n 0)
        foreach(src ${srcs})
          get_filename_component(src_dir ${src} DIRECTORY)
          if(src_dir STREQUAL dir)
            math(EXPR batch "${n} / ${size}")
            set_source_files_properties(${src} TARGET_DIRECTORY ${target} PROPERTIES UNITY_GROUP "${group}_${batch}")
            math(EXPR n "${n} + 1")
          endif()
        endforeach()
      endforeach()
    endif()
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
    # In a batch every file but the batch's own is an included one, so g++ takes each test
    # fixture in an unnamed namespace for a header's type leaking into other units.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
    endif()
  endforeach()
endfunction()
