// CR, SepEx and propulsion debug controls on the monitor window.
#pragma once

class Form1;

struct CrSepexControls {
};

void BuildCrSepexControls(Form1& form);
