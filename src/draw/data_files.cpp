#include "draw/data_files.h"

#include "app/program.h"

namespace olma {
// Placeholder until the data files are built.
bool DataFiles::FindDataFiles() { return false; }
bool DataFiles::ScanDataFiles() { return false; }
}  // namespace olma
