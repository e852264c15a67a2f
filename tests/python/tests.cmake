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
foreach(suite api events threads dask)
  add_test(NAME python_${suite}
    COMMAND ${Python3_EXECUTABLE} -m pytest -q -p no:cacheprovider ${CMAKE_CURRENT_LIST_DIR}/test_${suite}.py)
  set_tests_properties(python_${suite} PROPERTIES ENVIRONMENT "${ENW_PY_TEST_ENV}")
endforeach()

# The installed package and the filter it loads.
add_test(NAME python_install
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/check_install.py ${PROJECT_BINARY_DIR}
          ${ENW_PYTHON_INSTALL_DIR} ${CMAKE_INSTALL_LIBDIR} ${PROJECT_SOURCE_DIR}/examples)
# cmake --install writes install_manifest.txt into the build tree, as the
# package test's install does.
set_tests_properties(python_install PROPERTIES RUN_SERIAL ON)
