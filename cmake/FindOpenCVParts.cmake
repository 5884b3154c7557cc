# Finds the OpenCV modules the engine uses from Debian's per-module packages (libopencv-core-dev,
# libopencv-imgproc-dev, ...), which carry headers and libraries but not OpenCV's own CMake files:
# those come only with libopencv-dev and its 250 packages.
#
#   find_package(OpenCVParts REQUIRED COMPONENTS core imgproc features2d calib3d)
#
# gives an imported target OpenCVParts::<module> for each component.
find_path(OpenCVParts_INCLUDE_DIR opencv2/core.hpp PATH_SUFFIXES opencv4)
set(_opencv_parts_vars OpenCVParts_INCLUDE_DIR)
foreach(_module IN LISTS OpenCVParts_FIND_COMPONENTS)
    find_library(OpenCVParts_${_module}_LIBRARY NAMES opencv_${_module})
    if(OpenCVParts_INCLUDE_DIR AND OpenCVParts_${_module}_LIBRARY
            AND EXISTS "${OpenCVParts_INCLUDE_DIR}/opencv2/${_module}.hpp")
        set(OpenCVParts_${_module}_FOUND TRUE)
        if(NOT TARGET OpenCVParts::${_module})
            add_library(OpenCVParts::${_module} UNKNOWN IMPORTED)
            set_target_properties(OpenCVParts::${_module} PROPERTIES
                IMPORTED_LOCATION "${OpenCVParts_${_module}_LIBRARY}"
                INTERFACE_INCLUDE_DIRECTORIES "${OpenCVParts_INCLUDE_DIR}")
        endif()
    else()
        set(OpenCVParts_${_module}_FOUND FALSE)
    endif()
    mark_as_advanced(OpenCVParts_${_module}_LIBRARY)
endforeach()
mark_as_advanced(OpenCVParts_INCLUDE_DIR)

include(FindPackageHandleStandardArgs)
find_package_handle_standard_args(OpenCVParts REQUIRED_VARS ${_opencv_parts_vars} HANDLE_COMPONENTS)
