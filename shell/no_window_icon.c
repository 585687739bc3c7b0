/* A build without the asset generator: the window keeps the library's own icon. */
const char *const *const window_icon = 0;
