// What the block runtime calls of the libraries above it: the main cycle's palette and its
// answers to an engineering cleared and to an internal EEPROM fault, device communication's
// serial channel and system bus, and the operating interface's key indicators.
//
// A program's start installs the links (links/sim_links.h). Without them (the runtime's own
// tests, the engineering tool, fuzz targets) the runtime keeps the stand-ins said at each
// call below and notes that it used them, so that a program that forgot to install its links
// is noticed.
#pragma once

#include <cstdint>

// What the runtime reaches; null keeps the stand-in.
struct FwLinkHooks {
  void (*serialInit)() = nullptr;                 // sets the serial channel up again
  void (*paletteRefresh)() = nullptr;             // refreshes the display palette
  bool (*busNodeKnown)() = nullptr;               // the system bus knows a node not its own
  void (*engineeringCleared)() = nullptr;         // the main cycle's answer to a cleared engineering
  void (*eepromFault)(const char* text) = nullptr;  // the main cycle's answer to an EEPROM fault
  void (*setIndicator)(int n, int code, int on) = nullptr;  // a key indicator of the display
};
// Installs the links (and forgets that a stand-in was used).
void FW_InstallLinks(const FwLinkHooks& hooks);
// True when a stand-in served a call since the last install: a link was not installed.
bool FW_LinksStandInUsed();

// The interface settings changed (protocol, baud code): the serial channel is set up again
// from them; nothing without device communication.
void FW_LinkSerialInit();
// The display palette is refreshed (system datum of the palette); nothing without the main
// cycle.
void FW_LinkPaletteRefresh();
// True when the system bus knows a node other than the device's own (system datum 561, bit 4);
// false without device communication.
bool FW_LinkBusNodeKnown();
// The engineering is being cleared: what lies outside the runtime closes (open pages,
// overlays and block views, the key indicators and the page state, the fieldbus exchange
// records); nothing without the main cycle.
void FW_LinkEngineeringCleared();
// An internal EEPROM chunk broke the address rule (after step code 502 and the stopped flag):
// the main cycle shows `text` and stops; without it the stopped flag alone stops the
// write-back.
void FW_LinkEepromFault(const char* text);
// Key indicator n (3..6) shows the icon `code`, lit or not; nothing without the display.
void FW_LinkSetIndicator(int n, int code, int on);
