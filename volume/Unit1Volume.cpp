// The main window's volume bars.
#include "app/Unit1.h"

void TForm1::GetVolumeAtStart() {}

void TForm1::TrackBarVolumeChange() {}

void TForm1::TrackBarVolumeWaveChange() {}

void TForm1::RestoreWaveVolume() {}
