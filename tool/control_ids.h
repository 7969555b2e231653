// Control identifiers of the test tool's window (TfrmMain). The test driver
// finds controls by these numbers, so they are part of the tool's interface.
#pragma once

enum ControlId : int {
    IDC_NONE = 0,

    // Title panel
    IDC_pnlTop = 100,
    IDC_Shape1,
    IDC_imgProduct,
    IDC_lblTitle,
    IDC_lVersion,
    IDC_btnExit,

    // Status panel
    IDC_pnlStatus = 120,
    IDC_imgCopyright_W,
    IDC_lbTime,
    IDC_lblState,  // what the tool is doing (ready, waiting for a picture, closing)

    // Body
    IDC_pnlBody = 140,
    IDC_pcMenu,
    IDC_pnlPreview,
    IDC_lbLog,

    // Tab pages
    IDC_TabSheet1 = 160,
    IDC_TabSheet2,
    IDC_TabSheet3,
    IDC_TabSheet4,
    IDC_TabSheet5,
    IDC_TabSheet6,

    // "ActiveX" page: the scenario groups
    IDC_GroupBox1 = 200,
    IDC_btnAEO_Begin,
    IDC_btnAEO_Capture,
    IDC_btnAEO_End,
    IDC_btnOptimizeRoll,
    IDC_GroupBox2,
    IDC_Button9,
    IDC_Button12,
    IDC_Button13,
    IDC_btnOptimizeFlat,
    IDC_btnAEO_Cancel,   // gives the roll group's picture up (GRABBER_freeze)
    IDC_btnFlat_Cancel,  // the same for the four-finger group
    IDC_lblAEO_Wait,     // how long a picture of the page has waited

    // MAIN page
    IDC_btnMAIN_Init = 300,
    IDC_btnMAIN_Exit,
    IDC_btnMAIN_CheckDevice,

    // FINGER page
    IDC_btnFINGER_Init = 320,
    IDC_btnFINGER_takePicture,
    IDC_btnFINGER_Exit,
    IDC_btnFINGER_setDisplayScalFactors,
    IDC_btnFINGER_optimizeContrast,
    IDC_Label1,
    IDC_edtFINGER_ContrastMode,
    IDC_btnFINGER_Cancel,
    IDC_lblFINGER_Wait,

    // PALM page
    IDC_btnPALM_Init = 340,
    IDC_btnPALM_takePicture,
    IDC_btnPALM_Exit,
    IDC_btnPALM_setDisplayScalFactors,
    IDC_btnPALM_optimizeContrast,
    IDC_Label4,
    IDC_edtPALM_ContrastMode,
    IDC_btnPALM_Cancel,
    IDC_lblPALM_Wait,

    // GRABBER page
    IDC_btnGRABBER_live = 360,
    IDC_btnGRABBER_free,
    IDC_btnGRABBER_JobKind,
    IDC_Label3,
    IDC_Edit1,
    IDC_btnGRABBER_overlayText,
    IDC_Label2,
    IDC_Edit2,
    IDC_btnGRABBER_overlayQuadrangle,
    IDC_cbQuadrangle,
    IDC_btnGRABBER_overlayCross,
    IDC_cbCross,
    IDC_btnStartTimer,
    IDC_btnStopTimer,

    // KEYPAD page
    IDC_btnKEYPAD_setActiveKey = 380,
    IDC_Edit4,
    IDC_btnKEYPAD_getActualState,

    // Popup menu of the log list
    IDM_Clearlist1 = 400,

    // The result image window (TfrmResult)
    IDC_imgResult = 500,
    IDC_lblResultSize,  // "600 x 600  (360000 바이트 / bytes)"
    IDC_lblResultWhat,  // the call, its result and the time
    IDC_btnResultSave,
    IDC_btnResultClose
};

// The window classes of the main window and of the result image window.
#define KLIX_TOOL_FORM_CLASS L"TfrmMain"
#define KLIX_TOOL_RESULT_CLASS L"TfrmResult"
