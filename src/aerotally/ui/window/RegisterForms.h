#pragma once
// Makes the forms of the node kinds known to the main window.
class CMainFrame;

void RegisterForms(CMainFrame& frame);
