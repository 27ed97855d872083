// Numbers of the conference server's requests, events and statuses, and of
// the control texts between participants.
#pragma once

// Requests (command numbers of VantServer_SendPacket).
enum ServerCommand : unsigned short
{
    dfSVR_CMD_LOGIN = 9,
    dfSVR_CMD_USER_FLAGS = 15,
    dfSVR_CMD_ROOM_INFO = 38,
    dfSVR_CMD_ROOM_NOTIFY = 46,
    dfSVR_CMD_ROOM_JOIN = 50,
    dfSVR_CMD_ROOM_LEAVE = 51,
    dfSVR_CMD_ROOM_LIST = 92,
    dfSVR_CMD_NET_ADDRESS = 173,
    dfSVR_CMD_ROOM_USER_LIST = 175,
    dfSVR_CMD_ROOM_USER_INFO = 176,
    dfSVR_CMD_USER_COUNT = 226,
    dfSVR_CMD_USER_LIST = 227,
    dfSVR_CMD_USER_INFO = 228,
    dfSVR_CMD_ROOM_CREATE = 236,
    dfSVR_CMD_CTRL_PACKET = 853,
};

// Requests the suite offers and never sends; what the server does with them
// is the server's.
enum ServerCommandUnsent : unsigned short
{
    dfSVR_CMD_USER_CHECK = 14,   // an identifier and the digest of a password
    dfSVR_CMD_34 = 34,
    dfSVR_CMD_36 = 36,
    dfSVR_CMD_37 = 37,
    dfSVR_CMD_45 = 45,
    dfSVR_CMD_62 = 62,
    dfSVR_CMD_113 = 113,
    dfSVR_CMD_125 = 125,
    dfSVR_CMD_136 = 136,
    dfSVR_CMD_137 = 137,
    dfSVR_CMD_193 = 193,
    dfSVR_CMD_620 = 620,
    dfSVR_CMD_621 = 621,
};

// Events the server pushes.
enum ServerEvent : unsigned short
{
    dfSVR_EVT_USER_LOGIN = 30,
    dfSVR_EVT_USER_LOGOUT = 31,
    dfSVR_EVT_USER_UPDATE = 33,
    dfSVR_EVT_ROOM_ENTER = 55,
    dfSVR_EVT_ROOM_LEAVE = 56,
    dfSVR_EVT_CTRL_PACKET = 854,
    dfSVR_EVT_CONNECTION_LOST = 0xFFFF,   // from the server library itself
};

// Reply statuses the client tells apart.
enum ServerStatus : unsigned short
{
    dfSVR_STATUS_OK = 2,
    dfSVR_STATUS_FAILED = 3,
    dfSVR_STATUS_UNKNOWN_ID = 13,
    dfSVR_STATUS_WRONG_PASSWORD = 14,
    dfSVR_STATUS_ALREADY_JOINED = 41,
    dfSVR_STATUS_ROOM_FULL = 42,
};

// Control texts between participants (request 853, event 854).
enum ControlCode
{
    dfCTRL_INVITE = 1,
    dfCTRL_INVITE_REPLY = 2,
};

// Reply values of dfCTRL_INVITE_REPLY.
enum ControlReply
{
    dfCTRL_REPLY_BUSY = 3,
    dfCTRL_REPLY_REJECT = 4,
    dfCTRL_REPLY_RECORDING = 6,
    dfCTRL_REPLY_NO_ANSWER = 7,
    dfCTRL_REPLY_LEFT = 8,
    dfCTRL_REPLY_INVITED = 9,
};

// Characters of every request, reply and event buffer, terminator included.
const int kServerBufferChars = 38400;
// Time-out of every request.
const int kServerTimeoutMs = 20000;
