# The updater unpacks release archives with libarchive.
find_package(LibArchive REQUIRED)
target_link_libraries(app PRIVATE LibArchive::LibArchive)
