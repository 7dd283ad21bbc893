# The picture libraries that the readers link and the tests write their fixtures with. A static
# libtiff (the Windows build links one) does not name the libraries it calls itself, so they are
# added to its target.
macro(find_image_libraries)
  find_package(TIFF REQUIRED)
  find_package(PNG REQUIRED)
  find_package(JPEG REQUIRED)
  find_package(GIF REQUIRED)
  if(TIFF_LIBRARY_RELEASE MATCHES "\\.a$" OR TIFF_LIBRARY MATCHES "\\.a$")
    find_package(ZLIB REQUIRED)
    set_property(TARGET TIFF::TIFF APPEND PROPERTY INTERFACE_LINK_LIBRARIES JPEG::JPEG ZLIB::ZLIB)
  endif()
endmacro()
