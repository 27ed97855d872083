// The device test wizard call: hands the wizard the stored camera, sound
// devices and volumes, and stores what the user confirms.
#pragma once

class CConfigStore;

// With useStoredAuto non-zero (the start-up check) the wizard gets the stored
// auto-start option and the option the user leaves is stored; otherwise it
// starts with 0 and the stored option stays. Nothing happens when the wizard
// component is missing.
void RunDeviceCheck(int useStoredAuto);
void RunDeviceCheck(CConfigStore& store, int useStoredAuto);
