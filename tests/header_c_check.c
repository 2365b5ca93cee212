/* The public header compiles as C; with 4-byte pointers its static
   assertions prove every host record offset. */
#include "qxgifrdr.h"

int qxgif_header_c_object_size(void);
int qxgif_header_c_object_size(void) { return (int)sizeof(SrcObject); }
