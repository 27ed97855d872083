// Resource numbers of Probenix.
#pragma once

// The wizards' dialog template (no controls; the skin layout sizes it).
#define IDD_WIZARD 129

// The test sound, a RIFF WAVE resource of type "WAVE".
#define IDR_TEST_SOUND 147

// Skin pictures (resource type "PNG"), in the picture table's order.
#define IDP_BACKGROUND 206
#define IDP_CLOSE 208
#define IDP_CLOSE_ACCEPT 209
#define IDP_TAB_MIC 210
#define IDP_TAB_MIC_CURRENT 211
#define IDP_TAB_SPEAKER 212
#define IDP_TAB_SPEAKER_CURRENT 213
#define IDP_TAB_VIDEO 214
#define IDP_TAB_VIDEO_CURRENT 215
#define IDP_TEST_BUTTON 216
#define IDP_SPEAKER_ICON 217
#define IDP_SMALL_BUTTON 218
#define IDP_SUCCESS 220
#define IDP_WIDE_BUTTON 221
#define IDP_FAILURE 222
#define IDP_SMALL_SUCCESS 223
#define IDP_SMALL_FAILURE 224
#define IDP_MIC_ICON 225
#define IDP_SPEAKER_SMALL 226
#define IDP_MIC_SMALL 227
#define IDP_METER_FRAME 148
#define IDP_METER_BAR 149
#define IDP_CHECK_MARK 150

// The volume sliders' channel (three parts side by side) and thumb.
#define IDB_SLIDER_CHANNEL 230
#define IDB_SLIDER_THUMB 231
// The class's tool box picture (16 x 16, four bits a pixel).
#define IDB_TOOLBOX 107

// Texts (string table 100..167).
#define IDS_COMPONENT_NAME 100
#define IDS_FONT_FACE 101
#define IDS_DISABLED 167
