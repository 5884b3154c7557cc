#pragma once

// Resource numbers shared by the application and the view.
#include "framework/CommandIds.h"

enum : int {
    IDD_ABOUTBOX = 100,
    IDC_CROP_CROSS = 106,
    IDR_MAINFRAME = 128,
    IDC_CROP_DONE = 131,
    IDR_CROP_RATIO_MENU = 132,
    IDD_SAVE_OPTIONS = 133,
    IDC_ZOOM_OUT = 135,
    IDC_ZOOM_IN = 136,
    IDC_WIDTH = 1000,
    IDC_HEIGHT = 1001,
    IDC_QUALITY = 1002,
};
