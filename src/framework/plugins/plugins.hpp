#pragma once

// The framework's plug-ins.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/app.hpp"
#include "framework/plugin.hpp"

namespace tessellane::framework::plugins {

// A second launch hands its arguments and working folder to the running instance and ends.
using SecondLaunch = std::function<void(AppHandle&, const std::vector<std::string>& argv, const std::string& cwd)>;
std::unique_ptr<Plugin> single_instance(SecondLaunch callback);

std::unique_ptr<Plugin> process();
std::unique_ptr<Plugin> updater();
std::unique_ptr<Plugin> log(LogLevel max_level);
std::unique_ptr<Plugin> fs();
std::unique_ptr<Plugin> dialog();
std::unique_ptr<Plugin> opener();

}  // namespace tessellane::framework::plugins
