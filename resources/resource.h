// Resource identifiers of the main program. Text numbers are the program's
// own: every window asks for its texts by these numbers, so they never move.
#ifndef VISTELLE_RESOURCES_RESOURCE_H
#define VISTELLE_RESOURCES_RESOURCE_H

// Program title for the message boxes and the application name.
#define IDS_APP_TITLE     236
// Caption of the main dialog.
#define IDS_MAIN_CAPTION  237

#endif
