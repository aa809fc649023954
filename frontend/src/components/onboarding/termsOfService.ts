// The Terms of Service the user accepts on first run.

export const TERMS_TITLE = "quillet Terms of Service";
export const TERMS_EFFECTIVE = "Effective Date: March 1, 2026";

export const TERMS_SECTIONS: readonly { title: string; text: string }[] = [
  {
    title: "1. Description of Service",
    text: "quillet is a desktop application that provides a guided terminal for command-line AI clients made and operated by other companies, together with tools that help set them up and protections that try to keep your files safe.",
  },
  {
    title: "2. Acceptance of Terms",
    text: "By using quillet you agree to these terms. You must be at least 18 years old, or the age of majority where you live, and able to enter into a binding agreement. If you do not agree, do not use quillet.",
  },
  {
    title: "3. Third-Party AI Clients and User Responsibility",
    text: "The AI clients you run in quillet are not part of quillet and are governed by their makers' own terms. They can read, create, change and delete files and run commands on your computer. You alone are responsible for what they do at your request, for reviewing their actions, and for any accounts or subscriptions they use.",
  },
  {
    title: "4. Local Storage",
    text: "quillet keeps its settings and working files on your computer. Local data can be lost through hardware failure, software faults or actions of the AI clients. You are responsible for keeping your own backups of anything that matters to you.",
  },
  {
    title: "5. Limitation of Liability",
    text: "To the fullest extent permitted by law, the makers of quillet are not liable for any indirect, incidental, special, consequential or punitive damages, or for any loss of data, profits or business, arising from your use of quillet or of any AI client, even if advised of the possibility of such damages.",
  },
  {
    title: "6. Disclaimer of Warranties",
    text: "quillet, including its file protections, is provided \"as is\" and \"as available\", without warranties of any kind, express or implied. The protections reduce some risks; they are not guaranteed to prevent every unwanted change or deletion.",
  },
  {
    title: "7. Assumption of Risk",
    text: "You understand that AI clients can make mistakes and that running commands on your computer carries risk. You accept those risks when you use quillet.",
  },
  {
    title: "8. Indemnification",
    text: "You agree to indemnify and hold harmless the makers of quillet from any claim, loss or expense arising from your use of quillet, your use of AI clients through it, or your breach of these terms.",
  },
  {
    title: "9. Dispute Resolution and Governing Law",
    text: "Any dispute arising from these terms or from quillet will be resolved by binding individual arbitration rather than in court, except that either party may bring an individual claim in small-claims court.",
  },
  {
    title: "10. Waiver of Class Action",
    text: "Disputes are resolved only on an individual basis. You waive any right to bring or take part in a class, collective or representative action.",
  },
  {
    title: "11. Modification of Terms",
    text: "These terms may change. When they do, you will be told inside the application, and continuing to use quillet after the notice means you accept the changed terms.",
  },
  {
    title: "12. Severability",
    text: "If any part of these terms is found unenforceable, the rest remains in effect.",
  },
  {
    title: "13. Entire Agreement",
    text: "These terms are the entire agreement between you and the makers of quillet about its use and replace any earlier understanding.",
  },
  {
    title: "14. Contact",
    text: "Questions about these terms can be sent through the contact details published on the quillet website.",
  },
];
