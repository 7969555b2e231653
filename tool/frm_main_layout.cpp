#include "frm_main_layout.h"

#include "control_ids.h"

namespace tool {

// An entry's place in this array is its meaning: a control row carries just a FontId, and that
// value is the index here, so the entries must stay in the order of the enumerators named beside
// them. Editing an entry changes each control that uses the id at once; the Clock entry, for
// instance, serves both the time and the state label of the status panel, while Title and Version
// serve one label each. A control that needs a face or size of its own needs a new FontId and an
// entry here, not an edit to a shared one.
const FontDef kFrmMainFonts[] = {
    {L"Tahoma", 11},         // FontId::Default
    {L"Eras Demi ITC", 19},  // FontId::Title
    {L"Tahoma", 15},         // FontId::Version
    {L"Tahoma", 13},         // FontId::Clock
};
// The array takes its length from its initialisers, and the header declares it without a bound, so
// the length can be checked here but not by code that sees the header alone. Four entries must
// equal FontId::Count; adding a fifth id before Count without a font would make this 4 against 5
// and stop the build, where otherwise index 4 would read past the end. The check compares the
// number of entries, not their order: with Title and Clock swapped it still compiles, and the
// title label would get 13 in place of 19. The cast is needed because a scoped enum does not
// convert by itself.
static_assert(sizeof kFrmMainFonts / sizeof kFrmMainFonts[0] == static_cast<size_t>(FontId::Count),
              "one font a FontId");

namespace {
// Shorthand that keeps the font column of the table narrow enough to read in line. The
// initialisers are positional, so rows that have no text of their own, such as the panels, the
// shape and the pictures, still have to fill this column to keep the later values in their places.
// Four labels name another font: the title, the version, the clock and the state. Pointing D at
// another FontId would move all the remaining rows together, buttons, edits and the log list
// included. Being in the unnamed namespace, the one-letter name cannot clash with one in another
// source file.
constexpr FontId D = FontId::Default;
// Fills a colour column where a row sets no colour of its own. The two columns are independent:
// the top panel has N for the foreground but kTitleColor for the background, and the log list
// pairs N with kLogColor. The tab control, its pages and the controls on them use N in both. A
// foreground and a background are both plain COLORREF values, so the compiler will not notice if
// they are swapped, or if N lands in the wrong one of the two; check new rows against the heading
// line of the table.
constexpr COLORREF N = kNoColor;
}  // namespace

// Places are in the parent's client area at 96 dpi; rows inside a group box
// are relative to the box. The form keeps a 1-pixel black margin around the
// three panels. Labels with size 0 are sized to their text.
const ControlDef kFrmMainControls[] = {
    // id                               parent             kind              x    y    w    h    text                                  on     font               fg      bg              flags
    {IDC_pnlTop,                        0,                 Kind::Panel,      1,   1,   798, 130, L"",                                  true,  D,                 N,      kTitleColor,    F_HAND | F_DRAG},
    {IDC_Shape1,                        IDC_pnlTop,        Kind::Shape,      0,   97,  798, 33,  L"",                                  true,  D,                 kTitleBarColor, kTitleBarColor, 0},
    {IDC_imgProduct,                    IDC_pnlTop,        Kind::Picture,    11,  31,  300, 60,  L"",                                  true,  D,                 N,      kTitleColor,    0},
    {IDC_lblTitle,                      IDC_pnlTop,        Kind::Label,      17,  101, 741, 23,  L"KLIX_PD Tool for KEVRA",            true,  FontId::Title,     kWhite, kTitleBarColor, 0},
    {IDC_lVersion,                      IDC_pnlTop,        Kind::Label,      695, 63,  74,  18,  L"Ver 1.0.0.0",                       true,  FontId::Version,   kWhite, kTitleColor,    F_RIGHT | F_NOTIFY | F_AUTOSIZE},
    {IDC_btnExit,                       IDC_pnlTop,        Kind::FlatButton, 738, 16,  39,  29,  L"X",                                 true,  D,                 kWhite, kTitleColor,    0},

    {IDC_pnlStatus,                     0,                 Kind::Panel,      1,   711, 798, 28,  L"",                                  true,  D,                 N,      kStatusColor,   0},
    {IDC_imgCopyright_W,                IDC_pnlStatus,     Kind::Picture,    17,  6,   310, 20,  L"",                                  true,  D,                 N,      kStatusColor,   0},
    {IDC_lbTime,                        IDC_pnlStatus,     Kind::Label,      611, 5,   166, 17,  L"00:00 . 00",                        true,  FontId::Clock,     kWhite, kStatusColor,   F_RIGHT},
    {IDC_lblState,                      IDC_pnlStatus,     Kind::Label,      333, 5,   276, 17,  L"준비",                               true,  FontId::Clock,     kWhite, kStatusColor,   0},

    {IDC_pnlBody,                       0,                 Kind::Panel,      1,   131, 798, 580, L"",                                  true,  D,                 N,      kWhite,         0},
    {IDC_pcMenu,                        IDC_pnlBody,       Kind::Tab,        0,   0,   798, 209, L"",                                  true,  D,                 N,      N,              0},

    {IDC_TabSheet1,                     IDC_pcMenu,        Kind::Page,       0,   0,   0,   0,   L"ActiveX 동작환경",                   true,  D,                 N,      N,              0},
    {IDC_GroupBox1,                     IDC_TabSheet1,     Kind::GroupBox,   20,  20,  273, 137, L" 일지 지문스캔 ",                     true,  D,                 N,      N,              0},
    {IDC_btnAEO_Begin,                  IDC_GroupBox1,     Kind::Button,     19,  26,  121, 25,  L"Step1. 시작",                        true,  D,                 N,      N,              0},
    {IDC_btnAEO_Capture,                IDC_GroupBox1,     Kind::Button,     19,  61,  121, 25,  L"Step2. 취득",                        false, D,                 N,      N,              0},
    {IDC_btnAEO_End,                    IDC_GroupBox1,     Kind::Button,     19,  96,  121, 25,  L"Step3. 종료",                        false, D,                 N,      N,              0},
    {IDC_btnOptimizeRoll,               IDC_GroupBox1,     Kind::Button,     146, 61,  111, 25,  L"이미지 최적화",                       false, D,                 N,      N,              0},
    {IDC_btnAEO_Cancel,                 IDC_GroupBox1,     Kind::Button,     146, 96,  111, 25,  L"취득 취소 (Cancel)",                 false, D,                 N,      N,              0},
    {IDC_GroupBox2,                     IDC_TabSheet1,     Kind::GroupBox,   372, 20,  277, 137, L" 4지 평면지문 스캔 ",                  true,  D,                 N,      N,              0},
    {IDC_Button9,                       IDC_GroupBox2,     Kind::Button,     19,  24,  121, 25,  L"Step1. 시작",                        true,  D,                 N,      N,              0},
    {IDC_Button12,                      IDC_GroupBox2,     Kind::Button,     19,  61,  121, 25,  L"Step2. 취득",                        false, D,                 N,      N,              0},
    {IDC_Button13,                      IDC_GroupBox2,     Kind::Button,     19,  96,  121, 25,  L"Step3. 종료",                        false, D,                 N,      N,              0},
    {IDC_btnOptimizeFlat,               IDC_GroupBox2,     Kind::Button,     146, 61,  111, 25,  L"이미지 최적화",                       false, D,                 N,      N,              0},
    {IDC_btnFlat_Cancel,                IDC_GroupBox2,     Kind::Button,     146, 96,  111, 25,  L"취득 취소 (Cancel)",                 false, D,                 N,      N,              0},
    {IDC_lblAEO_Wait,                   IDC_TabSheet1,     Kind::Label,      656, 30,  134, 120, L"",                                  true,  D,                 N,      N,              0},

    {IDC_TabSheet2,                     IDC_pcMenu,        Kind::Page,       0,   0,   0,   0,   L"MAIN 함수",                          true,  D,                 N,      N,              0},
    {IDC_btnMAIN_Init,                  IDC_TabSheet2,     Kind::Button,     7,   10,  105, 25,  L"MAIN_Init",                          true,  D,                 N,      N,              0},
    {IDC_btnMAIN_Exit,                  IDC_TabSheet2,     Kind::Button,     118, 10,  105, 25,  L"MAIN_Exit",                          false, D,                 N,      N,              0},
    {IDC_btnMAIN_CheckDevice,           IDC_TabSheet2,     Kind::Button,     229, 10,  125, 25,  L"MAIN_CheckDevice",                   true,  D,                 N,      N,              0},

    {IDC_TabSheet3,                     IDC_pcMenu,        Kind::Page,       0,   0,   0,   0,   L"FINGER 함수",                        true,  D,                 N,      N,              0},
    {IDC_btnFINGER_Init,                IDC_TabSheet3,     Kind::Button,     7,   10,  105, 25,  L"FINGER_Init",                        true,  D,                 N,      N,              0},
    {IDC_btnFINGER_takePicture,         IDC_TabSheet3,     Kind::Button,     118, 10,  105, 25,  L"FINGER_takePicture",                 false, D,                 N,      N,              0},
    {IDC_btnFINGER_Exit,                IDC_TabSheet3,     Kind::Button,     229, 10,  105, 25,  L"FINGER_Exit",                        false, D,                 N,      N,              0},
    {IDC_btnFINGER_setDisplayScalFactors, IDC_TabSheet3,   Kind::Button,     7,   41,  173, 25,  L"FINGER_setDisplayScalFactors",       true,  D,                 N,      N,              0},
    {IDC_btnFINGER_optimizeContrast,    IDC_TabSheet3,     Kind::Button,     7,   71,  173, 25,  L"FINGER_optimizeContrast",            true,  D,                 N,      N,              0},
    {IDC_Label1,                        IDC_TabSheet3,     Kind::Label,      189, 79,  0,   0,   L"Contrast(2>=)",                      true,  D,                 N,      N,              F_AUTOSIZE},
    {IDC_edtFINGER_ContrastMode,        IDC_TabSheet3,     Kind::Edit,       267, 75,  65,  21,  L"2",                                  true,  D,                 N,      N,              F_RIGHT},
    {IDC_btnFINGER_Cancel,              IDC_TabSheet3,     Kind::Button,     340, 10,  105, 25,  L"취소 (Cancel)",                      false, D,                 N,      N,              0},
    {IDC_lblFINGER_Wait,                IDC_TabSheet3,     Kind::Label,      452, 15,  336, 16,  L"",                                  true,  D,                 N,      N,              0},

    {IDC_TabSheet4,                     IDC_pcMenu,        Kind::Page,       0,   0,   0,   0,   L"PALM 함수",                          true,  D,                 N,      N,              0},
    {IDC_btnPALM_Init,                  IDC_TabSheet4,     Kind::Button,     7,   10,  105, 25,  L"PALM_Init",                          true,  D,                 N,      N,              0},
    {IDC_btnPALM_takePicture,           IDC_TabSheet4,     Kind::Button,     118, 10,  105, 25,  L"PALM_takePicture",                   false, D,                 N,      N,              0},
    {IDC_btnPALM_Exit,                  IDC_TabSheet4,     Kind::Button,     229, 10,  105, 25,  L"PALM_Exit",                          false, D,                 N,      N,              0},
    {IDC_btnPALM_setDisplayScalFactors, IDC_TabSheet4,     Kind::Button,     7,   41,  173, 25,  L"PALM_setDisplayScalFactors",         true,  D,                 N,      N,              0},
    {IDC_btnPALM_optimizeContrast,      IDC_TabSheet4,     Kind::Button,     7,   71,  173, 25,  L"PALM_optimizeContrast",              true,  D,                 N,      N,              0},
    {IDC_Label4,                        IDC_TabSheet4,     Kind::Label,      189, 79,  0,   0,   L"Contrast(2>=)",                      true,  D,                 N,      N,              F_AUTOSIZE},
    {IDC_edtPALM_ContrastMode,          IDC_TabSheet4,     Kind::Edit,       267, 75,  65,  21,  L"2",                                  true,  D,                 N,      N,              F_RIGHT},
    {IDC_btnPALM_Cancel,                IDC_TabSheet4,     Kind::Button,     340, 10,  105, 25,  L"취소 (Cancel)",                      false, D,                 N,      N,              0},
    {IDC_lblPALM_Wait,                  IDC_TabSheet4,     Kind::Label,      452, 15,  336, 16,  L"",                                  true,  D,                 N,      N,              0},

    {IDC_TabSheet5,                     IDC_pcMenu,        Kind::Page,       0,   0,   0,   0,   L"GRABBER 함수",                       true,  D,                 N,      N,              0},
    {IDC_btnGRABBER_live,               IDC_TabSheet5,     Kind::Button,     7,   10,  173, 25,  L"GRABBER_live",                       true,  D,                 N,      N,              0},
    {IDC_btnGRABBER_free,               IDC_TabSheet5,     Kind::Button,     190, 10,  173, 25,  L"GRABBER_freeze",                     true,  D,                 N,      N,              0},
    {IDC_btnGRABBER_JobKind,            IDC_TabSheet5,     Kind::Button,     7,   41,  173, 25,  L"GRABBER_JobKind",                    true,  D,                 N,      N,              0},
    {IDC_Label3,                        IDC_TabSheet5,     Kind::Label,      190, 46,  0,   0,   L"Job Kind",                           true,  D,                 N,      N,              F_AUTOSIZE},
    {IDC_Edit1,                         IDC_TabSheet5,     Kind::Edit,       267, 43,  65,  21,  L"1",                                  true,  D,                 N,      N,              F_RIGHT},
    {IDC_btnGRABBER_overlayText,        IDC_TabSheet5,     Kind::Button,     7,   72,  173, 25,  L"GRABBER_overlayText",                true,  D,                 N,      N,              0},
    {IDC_Label2,                        IDC_TabSheet5,     Kind::Label,      190, 78,  0,   0,   L"Overlay Text",                       true,  D,                 N,      N,              F_AUTOSIZE},
    {IDC_Edit2,                         IDC_TabSheet5,     Kind::Edit,       267, 74,  121, 21,  L"오른손 엄지손가락",                    true,  D,                 N,      N,              0},
    {IDC_btnGRABBER_overlayQuadrangle,  IDC_TabSheet5,     Kind::Button,     7,   103, 173, 25,  L"GRABBER_overlayQuadrangle",          true,  D,                 N,      N,              0},
    {IDC_cbQuadrangle,                  IDC_TabSheet5,     Kind::CheckBox,   190, 107, 97,  17,  L"Visible",                            true,  D,                 N,      N,              F_CHECKED},
    {IDC_btnGRABBER_overlayCross,       IDC_TabSheet5,     Kind::Button,     7,   134, 173, 25,  L"GRABBER_overlayCross",               true,  D,                 N,      N,              0},
    {IDC_cbCross,                       IDC_TabSheet5,     Kind::CheckBox,   190, 138, 65,  17,  L"Visible",                            true,  D,                 N,      N,              F_CHECKED},
    {IDC_btnStartTimer,                 IDC_TabSheet5,     Kind::Button,     527, 54,  173, 25,  L"Start Timer",                        true,  D,                 N,      N,              0},
    {IDC_btnStopTimer,                  IDC_TabSheet5,     Kind::Button,     527, 85,  173, 25,  L"Stop Timer",                         true,  D,                 N,      N,              0},

    {IDC_TabSheet6,                     IDC_pcMenu,        Kind::Page,       0,   0,   0,   0,   L"KEYPAD 함수",                        true,  D,                 N,      N,              0},
    {IDC_btnKEYPAD_setActiveKey,        IDC_TabSheet6,     Kind::Button,     7,   10,  173, 25,  L"KEYPAD_setActiveKey",                true,  D,                 N,      N,              0},
    {IDC_Edit4,                         IDC_TabSheet6,     Kind::Edit,       190, 12,  46,  21,  L"23",                                 true,  D,                 N,      N,              0},
    {IDC_btnKEYPAD_getActualState,      IDC_TabSheet6,     Kind::Button,     7,   41,  173, 25,  L"KEYPAD_getActualState",              true,  D,                 N,      N,              0},

    {IDC_pnlPreview,                    IDC_pnlBody,       Kind::Panel,      11,  217, 327, 356, L"",                                  true,  D,                 N,      kWhite,         F_BORDER},
    {IDC_lbLog,                         IDC_pnlBody,       Kind::ListBox,    347, 209, 451, 371, L"",                                  true,  D,                 N,      kLogColor,      F_HSCROLL},
};
// Has to be computed here, after the closing brace, because the header shows the table with no
// bound and sizeof cannot be applied to it there. Dividing the bytes of the whole table by those
// of one row gives the number of rows, so adding or removing a row needs no second edit. Code that
// walks the table must stop at this count, since no end marker closes it. A const at namespace
// scope is private to its source file by default; the extern declarations in the included header
// are what let other files link to this count and to both tables.
const size_t kFrmMainControlCount = sizeof kFrmMainControls / sizeof kFrmMainControls[0];

}  // namespace tool
