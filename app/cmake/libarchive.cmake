# The updater unpacks release archives with libarchive, which it opens on the
# first unpack (core/update_archive.cpp): only its headers at build time.
find_package(LibArchive REQUIRED)
target_include_directories(app PRIVATE ${LibArchive_INCLUDE_DIRS})
