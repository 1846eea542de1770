/*
 * Joins fixed markup and the fields of a ReferralSpec into one UTF-8 ClinicalDocument string.
 * Fields go in without escaping, so a case can pass whole elements through addrInner or diagnoses,
 * and a plain field must already be valid XML text. The result tests cut pieces out of this string
 * by exact match, so a change of spelling, attribute order or blanks here has to be carried over
 * to them.
 */
#include "CdaFixtures.h"

namespace talvesk::test {

std::string referralText(const ReferralSpec& s) {
  const std::string oid = "1.2.643.5.1.13.7730418862091.2.1";
  std::string t = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<ClinicalDocument xmlns=\"urn:hl7-org:v3\">\n";
  t += "  <typeId root=\"2.16.840.1.113883.1.3\" extension=\"POCD_HD000040\"/>\n";
  // False drops the whole element, which is not the same input as a setId of blanks.
  if (s.withSetId) t += "  <setId root=\"1.2.3\" extension=\"" + s.setId + "\"/>\n";
  t += "  <versionNumber value=\"" + std::to_string(s.version) + "\"/>\n";
  t += "  <recordTarget>\n    <patientRole>\n      <id root=\"" + oid + "\" extension=\"0\"/>\n";
  t += "      <addr>" + s.addrInner + "</addr>\n      <patient>\n";
  t += "        <name><family>" + s.family + "</family><given>" + s.given + "</given><suffix>" + s.suffix +
       "</suffix></name>\n";
  t += "        <administrativeGenderCode code=\"" + s.genderCode + "\" codeSystem=\"1.2.643.5.1.13.2.1.1.156\"/>\n";
  t += "        <birthTime value=\"" + s.birthTime + "\"/>\n      </patient>\n    </patientRole>\n  </recordTarget>\n";
  t += "  <author>\n    <time value=\"20260105101500\"/>\n    <assignedAuthor>\n";
  // With the patient OID, a result run replaces 555 by the doctor's id; with the other root the id
  // stays as it is and the device author carries the doctor.
  t += s.authorWithPatientOid ? "      <id root=\"" + oid + "\" extension=\"555\"/>\n"
                              : "      <id root=\"1.2.643.100.3\" extension=\"12345678901\"/>\n";
  t += "      <assignedPerson><name><family>" + s.authorFamily + "</family><given>" + s.authorGiven +
       "</given><suffix>" + s.authorSuffix + "</suffix></name></assignedPerson>\n";
  t += "    </assignedAuthor>\n  </author>\n";
  t += "  <legalAuthenticator>\n    <time value=\"20260105101500\"/>\n    <signatureCode code=\"S\"/>\n"
       "    <assignedEntity><id root=\"" + oid + "\" extension=\"555\"/></assignedEntity>\n  </legalAuthenticator>\n";
  t += "  <componentOf>\n    <encompassingEncounter>\n";
  // A decoy that comes first: a reader taking the first id would return OTHER instead of the card.
  t += "      <id root=\"1.2.643.5.1.13.9999999999999.1.1.594\" extension=\"OTHER\"/>\n";
  t += "      <id root=\"1.2.643.5.1.13." + s.organisation + ".1.1.594\" extension=\"" + s.card + "\"/>\n";
  t += "    </encompassingEncounter>\n  </componentOf>\n";
  t += "  <component>\n    <structuredBody>\n";
  // The text lands inside an open observation, so a value may close it and open further ones.
  t += "      <component>\n        <section>\n          <code code=\"11450-4\"/>\n"
       "          <entry><observation classCode=\"OBS\" moodCode=\"EVN\">" + s.diagnoses +
       "</observation></entry>\n        </section>\n      </component>\n";
  // The one section with a text element; a result run puts the conclusion in place of this text.
  t += "      <component>\n        <section>\n          <code code=\"30954-2\"/>\n"
       "          <text>ожидается</text>\n        </section>\n      </component>\n";
  t += "      <component>\n        <section>\n          <code code=\"93000\"/>\n"
       "          <title>ЭКГ</title>\n        </section>\n      </component>\n";
  t += "    </structuredBody>\n  </component>\n</ClinicalDocument>\n";
  return t;
}

}  // namespace talvesk::test
