# The Python module's tests (pytest, with the interpreter the module is
# built for), included from python/CMakeLists.txt.  The documents come from
# the project's builder (enw_py_documents) and the samples; each output is
# checked against enwconv's.
add_executable(enw_py_documents ${CMAKE_CURRENT_LIST_DIR}/make_documents.cpp)
target_link_libraries(enw_py_documents PRIVATE enw_docs)

set(ENW_PY_TEST_ENV
  "PYTHONPATH=${CMAKE_CURRENT_BINARY_DIR}:${CMAKE_CURRENT_SOURCE_DIR}/examples"
  "ENWCONV=$<TARGET_FILE:enwconv>"
  "ENW_PY_DOCUMENTS=$<TARGET_FILE:enw_py_documents>"
  "ENW_EXAMPLES=${PROJECT_SOURCE_DIR}/examples"
  "PYTHONDONTWRITEBYTECODE=1")
set(ENW_PY_SUITES api events threads dask)
set(ENW_PY_PYTEST_ARGS -q -p no:cacheprovider)
if(ENW_SANITIZE)
  # Under a sanitizer the interpreter, not built with it, loads the module
  # only with the sanitizer's runtime preloaded, and the C++ library with it
  # so that the runtime finds the exception routines it wraps.  The
  # interpreter's own allocations are never freed, so leaks are not
  # looked for here (valgrind and the C++ tests look for them).  Reports
  # go to the test's log: pytest captures Python's output only.  The
  # scale-out and install tests exercise packaging and processes rather
  # than memory, and run in the plain builds.
  if(ENW_SANITIZE MATCHES "address")
    set(ENW_PY_RUNTIME libasan.so)
  elseif(ENW_SANITIZE MATCHES "thread")
    set(ENW_PY_RUNTIME libtsan.so)
  endif()
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${ENW_PY_RUNTIME}
    OUTPUT_VARIABLE ENW_PY_RUNTIME_PATH OUTPUT_STRIP_TRAILING_WHITESPACE)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libstdc++.so.6
    OUTPUT_VARIABLE ENW_PY_STDCXX_PATH OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT ENW_PY_RUNTIME OR NOT IS_ABSOLUTE "${ENW_PY_RUNTIME_PATH}" OR NOT IS_ABSOLUTE "${ENW_PY_STDCXX_PATH}")
    message(STATUS "python: no runtime to preload for ENW_SANITIZE=${ENW_SANITIZE}; the module's tests are left out")
    return()
  endif()
  set(ENW_PY_SUITES api events threads)
  list(APPEND ENW_PY_PYTEST_ARGS --capture=sys)
  list(APPEND ENW_PY_TEST_ENV
    "LD_PRELOAD=${ENW_PY_RUNTIME_PATH} ${ENW_PY_STDCXX_PATH}"
    "ASAN_OPTIONS=detect_leaks=0"
    "TSAN_OPTIONS=suppressions=${CMAKE_CURRENT_LIST_DIR}/tsan.supp")
endif()
foreach(suite ${ENW_PY_SUITES})
  add_test(NAME python_${suite}
    COMMAND ${Python3_EXECUTABLE} -m pytest ${ENW_PY_PYTEST_ARGS} ${CMAKE_CURRENT_LIST_DIR}/test_${suite}.py)
  set_tests_properties(python_${suite} PROPERTIES ENVIRONMENT "${ENW_PY_TEST_ENV}")
endforeach()
if(ENW_SANITIZE)
  return()
endif()

# The installed package and the filter it loads.
add_test(NAME python_install
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/check_install.py ${PROJECT_BINARY_DIR}
          ${ENW_PYTHON_INSTALL_DIR} ${CMAKE_INSTALL_LIBDIR} ${PROJECT_SOURCE_DIR}/examples)
# cmake --install writes install_manifest.txt into the build tree, as the
# package test's install does.
set_tests_properties(python_install PROPERTIES RUN_SERIAL ON ENVIRONMENT PYTHONDONTWRITEBYTECODE=1)

# pip install --no-build-isolation from a copy of the source tree.
add_test(NAME python_pip
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/check_pip.py ${PROJECT_SOURCE_DIR})
set_tests_properties(python_pip PROPERTIES ENVIRONMENT PYTHONDONTWRITEBYTECODE=1)
