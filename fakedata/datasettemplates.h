#pragma once

namespace vintrell::fakedata {

class TemplateRegistry;

/// The methods of the name, phone, internet, address, company, commerce, hacker, image, music,
/// rant, system, vehicle and database data sets that double-brace templates can call.
void RegisterDataSetTemplates(TemplateRegistry &registry);

} // namespace vintrell::fakedata
