#pragma once

// The program's own command and resource numbers; the framework's standard ones are in
// framework/CommandIds.h. The numbers match the rows of res/commands.tsv and res/menus.txt.
#include "framework/CommandIds.h"

enum : unsigned {
    ID_FILE_OPEN_PAIR = 32771,
    ID_CROP_FREE = 32774,
    ID_SWAP_EYES = 32776,
    ID_VIEW_ANAGLYPH = 32777,
    ID_VIEW_SIDE_BY_SIDE = 32778,
    ID_VIEW_FIT_WINDOW = 32779,
    ID_VIEW_ACTUAL_SIZE = 32780,
    ID_CROP_1_1 = 32781,
    ID_CROP_5_3 = 32782,
    ID_CROP_4_3 = 32783,
    ID_CROP_3_2 = 32784,
    ID_ZOOM_IN_TOOL = 32785,
    ID_ZOOM_OUT_TOOL = 32786,
    ID_SHIFT_RIGHT = 32787,
    ID_SHIFT_LEFT = 32788,
    ID_SHIFT_DOWN = 32789,
    ID_SHIFT_UP = 32790,
    ID_ROTATE_CCW = 32791,
    ID_ROTATE_CW = 32792,
    ID_PREV_IMAGE = 32793,
    ID_NEXT_IMAGE = 32794,
    ID_CROP_RESET = 32795,
    ID_FILE_EXPORT = 32796,
    ID_AUTO_ALIGN = 32797,
    ID_VIEW_DUBOIS = 32798,
    ID_VIEW_GRAY = 32799,
    ID_RIGHT_TURN_CW = 32800,
    ID_RIGHT_TURN_CCW = 32801,
    ID_RIGHT_ENLARGE = 32802,
    ID_RIGHT_REDUCE = 32803,
    ID_SET_STEREO_WINDOW = 32804,
    ID_WINDOW_TOOL = 32805,
    ID_MATCH_COLOUR = 32806,
    ID_FLOAT_WINDOW_AUTO = 32807,
    ID_FLOAT_WINDOW_HAND = 32808,
    ID_WINDOW_SETTING = 32809,
    ID_VIEW_DEPTH = 32810,
    ID_VIEW_DEPTH_OVERLAY = 32811,
    ID_DEPTH_BUDGET = 32812,
    ID_FILE_BATCH = 32813,
    ID_VIEW_WIGGLE = 32850,
    ID_VIEW_FULL_SCREEN = 32851,
    ID_VIEW_FULL_ROWS = 32852,
    ID_VIEW_FULL_COLUMNS = 32853,
    ID_VIEW_FULL_CHECKERBOARD = 32854,
    ID_FILE_OPEN_FOLDER = 32860,
    ID_BACK_TO_DESK = 32861,
    ID_DESK_PAIR = 32862,
    ID_DESK_UNPAIR = 32863,
    ID_DESK_OPEN = 32864,
};

enum : int {
    IDD_ABOUTBOX = 100,
    IDC_CROP_CROSS = 106,
    IDR_MAINFRAME = 128,
    IDC_CROP_DONE = 131,
    IDR_CROP_RATIO_MENU = 132,
    IDD_SAVE_OPTIONS = 133,
    IDC_ZOOM_OUT = 135,
    IDC_ZOOM_IN = 136,
    IDR_DESK_MENU = 137, // the desk's items' context menu
    IDC_WIDTH = 1000,
    IDC_HEIGHT = 1001,
    IDC_QUALITY = 1002,
    IDC_KEEP_RATIO = 1003, // the save options' link between width and height
    IDC_DISTORTION = 1004, // and its word when the two sides given distort the picture
    IDD_NUMBERS = 140, // the small dialogs of a few whole numbers (floating window, window setting)
    IDC_NUMBER_FIRST = 1100, // their edits, one number each
};
