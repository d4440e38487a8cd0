# Checks the result document that a console program exported as JSON, then
# deletes it, so that a later run which writes none cannot pass on this one.
#
#   cmake -DRESULT=<file> -DARCHITECTURE=<name> -DWORKLOAD=<id> [-DDEVICE=<name>]
#         -P check_console_result.cmake
#
# The document must name ARCHITECTURE as its platform (and DEVICE, when given,
# as the device it ran on) and hold exactly one workload, WORKLOAD, with a
# score and its full accuracy adjustment (1: the mean accuracy is above
# 0.99). Rates are not looked at.
foreach(_name RESULT ARCHITECTURE WORKLOAD)
  if(NOT DEFINED ${_name})
    message(FATAL_ERROR "${_name} is not set")
  endif()
endforeach()
if(NOT EXISTS "${RESULT}")
  message(FATAL_ERROR "no result document at ${RESULT}")
endif()
file(READ "${RESULT}" _document)
file(REMOVE "${RESULT}")

# The value at the given path, or a fatal error that names the path.
function(result_value out)
  string(JSON _value ERROR_VARIABLE _error GET "${_document}" ${ARGN})
  if(_error)
    message(FATAL_ERROR "result document: ${_error}")
  endif()
  set(${out} "${_value}" PARENT_SCOPE)
endfunction()

result_value(_architecture platform architecture)
if(NOT _architecture STREQUAL ARCHITECTURE)
  message(FATAL_ERROR "platform architecture is \"${_architecture}\", not \"${ARCHITECTURE}\"")
endif()
if(DEFINED DEVICE)
  result_value(_device device_name)
  if(NOT _device STREQUAL DEVICE)
    message(FATAL_ERROR "device is \"${_device}\", not \"${DEVICE}\"")
  endif()
endif()

string(JSON _sections ERROR_VARIABLE _error LENGTH "${_document}" sections)
string(JSON _workloads ERROR_VARIABLE _error LENGTH "${_document}" sections 0 workloads)
if(_error OR NOT _sections EQUAL 1 OR NOT _workloads EQUAL 1)
  message(FATAL_ERROR "expected one section with one workload: ${_error}")
endif()
result_value(_id sections 0 workloads 0 id)
result_value(_score sections 0 workloads 0 score)
result_value(_adjustment sections 0 workloads 0 adjustment)
result_value(_accuracy sections 0 workloads 0 accuracy)
if(NOT _id EQUAL WORKLOAD)
  message(FATAL_ERROR "the workload run is ${_id}, not ${WORKLOAD}")
endif()
if(NOT _adjustment MATCHES "^1(\\.0*)?$")
  message(FATAL_ERROR "workload ${_id} missed its accuracy: ${_accuracy} (adjustment ${_adjustment})")
endif()
if(NOT _score GREATER 0)
  message(FATAL_ERROR "workload ${_id} has no score")
endif()
message(STATUS "${ARCHITECTURE}: workload ${_id} scored ${_score}, accuracy ${_accuracy}")
