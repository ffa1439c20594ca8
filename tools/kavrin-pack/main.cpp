// kavrin-pack: the setup builder of the Kavrin installer suite. It appends a package
// (descriptor, compressed files, trailer) to KavrinStub.exe, inspects setups, and
// writes the scrambled tokens, INFORM files and INFO file values the update agent reads.
#include <CLI/CLI.hpp>

#include "commands.h"

// Each subcommand binds its options to locals declared here. CLI11 fills them while parsing, and
// absent options keep their initial values: empty strings, false, and 3 runs.
// require_subcommand(1) makes CLI11 reject a command line with no subcommand or with more than
// one.
int main(int argc, char** argv) {
  CLI::App app{"kavrin-pack: builds and inspects Kavrin setup files"};
  app.require_subcommand(1);

  kv::pack::BuildOptions build;
  CLI::App* buildCommand = app.add_subcommand("build", "build a setup from a manifest (docs/manifest.md)");
  // A required positional argument; the build is refused by CLI11 when it is missing.
  buildCommand->add_option("MANIFEST", build.manifest, "the manifest (INI style)")->required();
  buildCommand->add_option("-o,--output", build.output, "the setup file to write (default: from the manifest)");
  buildCommand->add_option("--stub", build.stub, "the stub to use instead of [Setup] Stub");
  // Passed on as text; BuildCommand receives the string without any check here.
  buildCommand->add_option("--volume-size", build.volumeSize,
                           "write volumes of at most SIZE bytes (K, M, G allowed): OUT, OUT.002, ...");
  buildCommand->add_flag("--sign-ready", build.signReady,
                         "store the package end in the DOS header so the setup can be signed afterwards");

  std::string inspectFile;
  bool json = false;
  CLI::App* inspectCommand = app.add_subcommand("inspect", "show the package of a setup file");
  inspectCommand->add_option("FILE", inspectFile, "the setup file")->required();
  inspectCommand->add_flag("--json", json, "print JSON");

  std::string tokenAction, tokenText;
  CLI::App* tokenCommand = app.add_subcommand("token", "encode or decode a scrambled token");
  tokenCommand->add_option("ACTION", tokenAction, "encode or decode")
      ->required()
      ->check(CLI::IsMember({"encode", "decode"}));
  tokenCommand->add_option("TEXT", tokenText, "the token")->required();

  kv::pack::InformOptions inform;
  CLI::App* informCommand = app.add_subcommand("inform", "write an INFORM file for the update agent");
  informCommand->add_option("--token", inform.token, "the product token (plain)")->required();
  informCommand->add_option("--content", inform.content, "file with the notice content (rich text)")->required();
  informCommand->add_option("-o,--output", inform.output, "the INFORM file to write")->required();
  informCommand->add_option("--field2", inform.field2, "first ignored field");
  informCommand->add_option("--field3", inform.field3, "second ignored field");
  informCommand->add_flag("--scrambled", inform.scrambled, "write it in the \"Scrambled=01\" form");

  kv::pack::InfoOptions info;
  CLI::App* infoCommand =
      app.add_subcommand("info", "write the size and SHA-256 of the UPDATE and INFORM files into an INFO file");
  // Required, while --update and --inform are both optional here; InfoCommand itself refuses a
  // call that gives neither.
  infoCommand->add_option("INFOFILE", info.infoFile, "the INFO file (edited in place, created when missing)")
      ->required();
  infoCommand->add_option("--update", info.updateFile, "the UPDATE file (NewSetup keys)");
  infoCommand->add_option("--inform", info.informFile, "the INFORM file (AutoInform keys)");
  infoCommand->add_option("--sign", info.signKey,
                          "private key (kavrin-pack keygen): write the signature INFOFILE.sig");

  std::string pinFile;
  CLI::App* pinCommand =
      app.add_subcommand("pin", "print the signer pin of a certificate or a signed executable");
  pinCommand->add_option("FILE", pinFile, "certificate (PEM or DER) or signed executable")->required();

  std::string keygenOutput;
  CLI::App* keygenCommand =
      app.add_subcommand("keygen", "write an ECDSA P-256 key pair for signing INFO files");
  keygenCommand->add_option("OUT", keygenOutput, "the private key file (its .pub.pem is written beside)")
      ->required();

  std::string benchFile, benchStub;
  int benchRuns = 3;
  CLI::App* benchCommand = app.add_subcommand("bench", "measure checksum and builder throughput");
  benchCommand->add_option("FILE", benchFile, "the data to measure with")->required();
  benchCommand->add_option("--stub", benchStub, "the stub for the builder run")->required();
  // Without --runs, benchRuns keeps its default of 3.
  benchCommand->add_option("--runs", benchRuns, "best of this many runs");

  // On a parse error, or after printing help, the macro returns from main with CLI11's own exit
  // code, so the dispatch below runs only for a valid command line.
  CLI11_PARSE(app, argc, argv);
  // Only the parsed subcommand dispatches, and its return value becomes the process exit code.
  if (buildCommand->parsed()) return kv::pack::BuildCommand(build);
  if (inspectCommand->parsed()) return kv::pack::PackageReportCommand(inspectFile, json);
  if (tokenCommand->parsed()) return kv::pack::TokenCommand(tokenAction, tokenText);
  if (informCommand->parsed()) return kv::pack::InformCommand(inform);
  if (infoCommand->parsed()) return kv::pack::InfoCommand(info);
  if (pinCommand->parsed()) return kv::pack::PinCommand(pinFile);
  if (keygenCommand->parsed()) return kv::pack::KeygenCommand(keygenOutput);
  if (benchCommand->parsed()) return kv::pack::BenchCommand(benchFile, benchStub, benchRuns);
  // Reached only when none of these subcommands reports being parsed. The value 2 stays apart from
  // the commands' 0 and 1.
  return 2;
}
