// Runs before the program starts: the page's URL options become its arguments, one
// "name=value" (or "name") each, so ?frames=200&no-fpu gives "frames=200" and "no-fpu".
//
// The program judges the values. What it could not be handed at all is judged here, as a
// bad value: more than MaxOptions options, or one longer than MaxLength characters, ends
// the page with one line and code 2 before the program starts. A NUL byte (%00) would cut
// an argument short (frames=5%00 would read as frames=5), so it arrives as U+FFFD, as any
// other byte that is not UTF-8 does.
(function() {
  var MaxOptions = 64, MaxLength = 256;
  var args = [], problem = null;
  var params = new URLSearchParams(location.search).entries();
  for (var next = params.next(); !next.done && problem === null; next = params.next()) {
    var name = next.value[0], value = next.value[1];
    var argument = (value === '' ? name : name + '=' + value).replace(/\0/g, '\uFFFD');
    if (args.length === MaxOptions) {
      problem = 'the URL has more than ' + MaxOptions + ' options';
    } else if (argument.length > MaxLength) {
      problem = 'an option in the URL is longer than ' + MaxLength + ' characters';
    } else {
      args.push(argument);
    }
  }
  Module['arguments'] = args;
  if (problem !== null) {
    Module['noInitialRun'] = true;
    Module['preInit'] = function() {
      VornPage.refuse('vorn-intro: ' + problem);
    };
  }
})();

// When the program cannot be loaded, or stops on an error, the page says so.
Module['onAbort'] = function() {
  VornPage.failed(VornPage.status.state === 'loading'
                      ? 'The intro could not be loaded.'
                      : 'The intro stopped on an error.');
};
