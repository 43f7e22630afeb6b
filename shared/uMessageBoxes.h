#pragma once
// The three message boxes, shown through the installed front end with the
// application title as caption; each returns when the person has closed it.

#include <string>

void ShowInfo(const std::string& Text);
void ShowError(const std::string& Text);
void ShowWarning(const std::string& Text);
