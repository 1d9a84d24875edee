#pragma once
// The settings users give in the environment, checked before the screen is taken: a value the
// program cannot use would otherwise be ignored without a word.

#include <functional>
#include <string>

#include "terminal/environment.h"

namespace olma {

// Whether a path names a folder this user can create files in.
using FolderCheck = std::function<bool(const std::string&)>;

// Empty when every setting is usable; otherwise one line naming the setting, its value and what
// is accepted.
std::string CheckSettings(const GetEnv& env, const FolderCheck& writableFolder);

}  // namespace olma
