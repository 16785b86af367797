// Test module NoEntry.so: loads, but has no NoEntryInit.
extern "C" int NoEntryVersion() { return 1; }
