// ASan settings built into the fuzz targets. ASan keeps freed memory in a
// quarantine to catch uses after free, 256 MB by default; with the
// allocator's size classes that grows a fuzz target to 500-900 MB, nearly
// all of it freed memory. 32 MB still holds every block an input frees (one
// input allocates a few megabytes at most), so a use after free within an
// input is still caught. ASAN_OPTIONS given at run time come on top.
extern "C" const char *__asan_default_options()
{
    return "quarantine_size_mb=32";
}
