// Resource identifiers of the GUI smoke check. They lie far above the
// program's own numbers so that both scripts link into one module.
#ifndef VISTELLE_RESOURCES_SMOKE_RESOURCE_H
#define VISTELLE_RESOURCES_SMOKE_RESOURCE_H

#define IDD_GUISMOKE     9000
#define IDC_SMOKE_TEXT   9001
#define IDS_SMOKE_TEXT   9002

#endif
