#pragma once

namespace vintrell::fakedata {

class TemplateRegistry;

/// The public methods of every data set of the hub (lorem, finance, date, name, phone, internet,
/// address, company, commerce, hacker, image, music, rant, system, vehicle, database) that
/// double-brace templates can call.
void RegisterDataSetTemplates(TemplateRegistry &registry);

} // namespace vintrell::fakedata
