// Runs before the program starts: the page's URL options become its arguments, one
// "name=value" (or "name") each, so ?frames=200&no-fpu gives "frames=200" and "no-fpu".
Module['arguments'] = Array.from(new URLSearchParams(location.search), function(pair) {
  return pair[1] === '' ? pair[0] : pair[0] + '=' + pair[1];
});

// When the program cannot be loaded, or stops on an error, the text screen says so.
Module['onAbort'] = function() {
  VornPage.failed(VornPage.status.state === 'loading'
                      ? 'vorn-intro: the program could not be loaded'
                      : 'vorn-intro: the program stopped on an error');
};
