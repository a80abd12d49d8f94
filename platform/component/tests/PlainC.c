/* Compiled as C: the ABI header must serve a component written in plain C. */
#include "quillo/component.h"

int32_t plain_c_round_trip(void) {
    qc_value value = {0};
    qc_value copy = {0};
    int32_t ok = qc_value_set_text(&value, "Grüße", -1) == 0 && qc_value_copy(&copy, &value) == 0 &&
                 copy.kind == QC_KIND_TEXT && copy.as.text.length == 7 &&
                 qc_names_equal("ProcessMail", "processMAIL");
    qc_value_clear(&value);
    qc_value_clear(&copy);
    return ok;
}
