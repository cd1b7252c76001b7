#pragma once
// Resource and control ids of the about dialog, shared by quenda.rc and the dialog's code.
#define QUENDA_ID_ICON 102        /* the library's icon, also the icon control's id */
#define QUENDA_ID_HAND_CURSOR 103 /* the pointing hand over the links */
#define QUENDA_ID_TITLE 104
#define QUENDA_ID_VERSION 105
#define QUENDA_ID_AUTHOR 106
#define QUENDA_ID_NOTICE 107
#define QUENDA_ID_MAIL 110
#define QUENDA_ID_WEB 111
