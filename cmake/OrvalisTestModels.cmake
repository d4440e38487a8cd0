# Small ONNX models for the interpreter tests and benchmarks, written during
# the build by tools/testmodels/make_test_models.py (Debian's python3-onnx and
# python3-numpy; scripts/setup.sh installs them; ORVALIS_PYTHON runs it). None
# is kept in the tree.
#
# ORVALIS_TEST_MODEL_DIR: where they are; target orvalis_test_models makes them.
set(ORVALIS_TEST_MODEL_DIR "${CMAKE_BINARY_DIR}/testmodels")

set(_script "${CMAKE_SOURCE_DIR}/tools/testmodels/make_test_models.py")
set(_models add float16 int8 two_in_two_out dynamic uint8 sequence corrupt mobilenet gemm_f32 gemm_f16)
list(TRANSFORM _models PREPEND "${ORVALIS_TEST_MODEL_DIR}/")
list(TRANSFORM _models APPEND ".onnx")
add_custom_command(OUTPUT ${_models}
  COMMAND "${ORVALIS_PYTHON}" "${_script}" "${ORVALIS_TEST_MODEL_DIR}"
  DEPENDS "${_script}"
  COMMENT "Writing the test models"
  VERBATIM)
add_custom_target(orvalis_test_models DEPENDS ${_models})
