# Fails when a library's published header folder holds a header that is the
# library's own business: run by ctest as
#   cmake -DPUBLISHED=<folder> -DPRIVATE="<glob>;<glob>..." -P private_headers.cmake
foreach(pattern IN LISTS PRIVATE)
  file(GLOB found RELATIVE ${PUBLISHED} ${PUBLISHED}/${pattern})
  list(APPEND leaked ${found})
endforeach()
if(leaked)
  message(FATAL_ERROR "published, but private to the library: ${leaked}")
endif()
file(GLOB published RELATIVE ${PUBLISHED} ${PUBLISHED}/*.h)
list(LENGTH published count)
if(count EQUAL 0)
  message(FATAL_ERROR "nothing is published in ${PUBLISHED}")
endif()
message(STATUS "${count} headers published, none of them private")
