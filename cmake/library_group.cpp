// A helper library of the Python module: it links one group of system
// libraries (see nilvo_system_libraries) and is opened on their first use;
// their functions are found through it by name.
extern "C" __attribute__((visibility("default"))) const char nilvo_library_group[] = NILVO_LIBRARY_GROUP;
