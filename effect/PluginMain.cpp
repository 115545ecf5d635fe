// placeholder: replaced by the plug-in information shortly
