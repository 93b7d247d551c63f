// The exported interchange library holds no code of its own: it is the
// interchange and toolkit libraries linked whole, with only the names on
// omf_exports.txt visible.
extern "C" int omfxExportAnchor_(void) { return 0; }
