# What `cmake --install <build tree> [--prefix P]` puts in place for applications: the four
# static libraries, the public headers, a CMake package and a pkg-config file.
#
#   P/lib/libzul.a libzcm.a libzmt.a libzcore.a    (linked in this order)
#   P/include/zephalon/zephcli.h ulpLibInterface.h
#   P/lib/cmake/Zephalon/                           find_package(Zephalon [1.0]): Zephalon::zul
#   P/lib/pkgconfig/zephalon.pc                     pkg-config zephalon
#
# The libraries are C++ inside: the package's target and the pkg-config file name the C++
# runtime, so that a program in C links with the C compiler too. Both find their prefix
# from where they were installed, so the installed tree can move.

install(TARGETS zcore zmt zcm zul EXPORT ZephalonTargets ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(FILES ${CMAKE_SOURCE_DIR}/src/ul/include/zephcli.h ${CMAKE_SOURCE_DIR}/src/ul/include/ulpLibInterface.h
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/zephalon)

set(zeph_cmake_dir ${CMAKE_INSTALL_LIBDIR}/cmake/Zephalon)
install(EXPORT ZephalonTargets NAMESPACE Zephalon:: DESTINATION ${zeph_cmake_dir})
# The version file lets an application ask for the version it was written against,
# find_package(Zephalon 1.0).
include(CMakePackageConfigHelpers)
write_basic_package_version_file(${CMAKE_BINARY_DIR}/ZephalonConfigVersion.cmake VERSION ${PROJECT_VERSION}
                                 COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_SOURCE_DIR}/cmake/ZephalonConfig.cmake ${CMAKE_BINARY_DIR}/ZephalonConfigVersion.cmake
        DESTINATION ${zeph_cmake_dir})

# pkg-config's prefix is the .pc file's own folder, climbed back to the prefix.
file(RELATIVE_PATH zeph_pc_to_prefix /${CMAKE_INSTALL_LIBDIR}/pkgconfig /)
string(REGEX REPLACE "/$" "" zeph_pc_to_prefix "${zeph_pc_to_prefix}")
configure_file(${CMAKE_SOURCE_DIR}/cmake/zephalon.pc.in ${CMAKE_BINARY_DIR}/zephalon.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/zephalon.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
