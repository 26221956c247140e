# The HTTP layer decodes gzip and deflate bodies itself.
find_package(ZLIB REQUIRED)
target_link_libraries(app PRIVATE ZLIB::ZLIB)
