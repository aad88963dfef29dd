# find_package(Zephalon): the client library as one imported target, Zephalon::zul, which
# brings the public headers, the three libraries it is built on and the system libraries.
include(CMakeFindDependencyMacro)
find_dependency(Threads)
include(${CMAKE_CURRENT_LIST_DIR}/ZephalonTargets.cmake)
# The libraries are C++ built with g++: a project in C alone links with the C compiler,
# which needs the C++ runtime named.
set_property(TARGET Zephalon::zul APPEND PROPERTY INTERFACE_LINK_LIBRARIES stdc++)
