#pragma once
// Fault injection for the tests (see uWriteFaults.cpp): arming it in the test program
// itself. Child programs get the same through LD_PRELOAD and DORVI_FAULT_* variables.

enum class TFaultCall { None, Write, Fsync, Close, ShortWrite, Remove, KillOnWrite, KillOnRemove };

extern "C" {
// From now on the Nth to the (Nth + Count - 1)th call of kind Call on a file whose path
// matches Pattern fails with Error (Count 0: every one from the Nth on); a short write
// takes half of what it is given instead. The count starts anew.
void DorviFaultArm(TFaultCall Call, const char* Pattern, long Nth, long Count, int Error);
void DorviFaultDisarm();
// How many calls failed (or were cut short) since the last arming.
long DorviFaultsInjected();
}
